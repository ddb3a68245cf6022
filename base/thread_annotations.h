// Thread-safety annotations: attributes that state which mutex guards a
// member and which mutexes a function needs held or taken, so that clang's
// -Wthread-safety checks every access at compile time (the build turns its
// findings into errors). Other compilers ignore them.
//
// The names follow clang's documentation and LevelDB's
// port/thread_annotations.h:
//   GUARDED_BY(mu)      the member is read and written only with mu held
//   PT_GUARDED_BY(mu)   what the pointer member points to, likewise
//   REQUIRES(mu...)     the caller holds mu
//   EXCLUDES(mu...)     the caller does not hold mu (the function takes it)
//   REQUIRES_SHARED(mu) the caller holds mu, at least shared
//   ACQUIRE / RELEASE   the function takes / lets go of the mutex
//   ACQUIRE_SHARED / RELEASE_SHARED   likewise, shared with other readers
//   CAPABILITY, SCOPED_CAPABILITY   on a mutex type, and on a lock that
//                       holds one for its scope
//   NO_THREAD_SAFETY_ANALYSIS   the function is not checked (say why)
#ifndef ZANVO_BASE_THREAD_ANNOTATIONS_H_
#define ZANVO_BASE_THREAD_ANNOTATIONS_H_

#if defined(__clang__)
#define ZANVO_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define ZANVO_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) ZANVO_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY ZANVO_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) ZANVO_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) ZANVO_THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) ZANVO_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) ZANVO_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) ZANVO_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) ZANVO_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define ACQUIRE_SHARED(...) ZANVO_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define RELEASE_SHARED(...) ZANVO_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
#define REQUIRES_SHARED(...) ZANVO_THREAD_ANNOTATION(requires_shared_capability(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) ZANVO_THREAD_ANNOTATION(assert_capability(x))
#define NO_THREAD_SAFETY_ANALYSIS ZANVO_THREAD_ANNOTATION(no_thread_safety_analysis)

#endif  // ZANVO_BASE_THREAD_ANNOTATIONS_H_
