# Two commands set everything up on a fresh Debian 12 machine:
#   make test   install what is missing, build, run every test
#   make run    build and start the input method under the user's IBus daemon,
#               or the engine test host when no daemon answers
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
# Extra configure arguments of the sanitizer builds (CI asks for line tables
# only: -DZANVO_DEBUG_INFO=lines).
SAN_CMAKE_ARGS ?=
# The AddressSanitizer and fuzzing builds use clang: it compiles
# instrumented code about twice as fast as GCC (the cloud server's largest
# unit: 78 s against 185 s). The normal build uses the default compiler
# (GCC), so a developer's build has both compilers see every file. The
# ThreadSanitizer build stays with GCC: clang 14's runtime aborts in a child
# that Qt's QProcess starts with clone().
SAN_COMPILERS = -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

.PHONY: all setup configure build test run bench test-asan test-tsan fuzz check-reproducible check-locks clean

all: build

# The downloaded data sources the build was configured with, so that a later
# run with another HOME or XDG_CACHE_HOME finds them instead of fetching
# them again.
CONFIGURED_SOURCES = $(shell sed -n 's/^ZANVO_DATA_SOURCES:PATH=//p' $(BUILD)/CMakeCache.txt 2>/dev/null)

setup:
	@ZANVO_DATA_SOURCES="$${ZANVO_DATA_SOURCES:-$(CONFIGURED_SOURCES)}" scripts/setup

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Tests write only in their own scratch folders (and the install tests in the
# build's install_manifest.txt, which CMake always writes): a run that changed IBus's
# system folders, wrote into the empty HOME it is given or left anything in
# its empty TMPDIR, fails
# (scripts/ibus-system-guard).
GUARD = scripts/ibus-system-guard

test: build
	@$(GUARD) scripts/run-ctest $(BUILD) $(JOBS)

# Every test under AddressSanitizer and UBSan, on the shipped data of the
# normal build (built once, copied into $(ASAN_BUILD)/resources); each test
# program runs whole, in one process (cmake/ZanvoTests.cmake says why).
test-asan: build
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug $(SAN_COMPILERS) \
	  -DZANVO_SANITIZE=ON -DZANVO_ENGINE_ONLY=OFF -DZANVO_TEST_WHOLE_PROGRAMS=ON \
	  -DZANVO_SHIPPED_DATA_FROM=$(abspath $(BUILD))/resources $(SAN_CMAKE_ARGS) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  LSAN_OPTIONS=suppressions=$(abspath scripts/lsan-suppressions) \
	  $(GUARD) scripts/run-ctest $(ASAN_BUILD) $(JOBS)

# The engine, config/, platform/ and the cloud server's threaded parts that
# need no database (cloud_threads_test) with their tests under ThreadSanitizer,
# on the normal build's shipped data. A report fails the test; the
# suppressions file says why each entry is not a race. Address-space
# randomization is off where the kernel allows it: with the large random
# ranges of recent kernels the sanitizer's fixed memory layout cannot start.
# The two tests of our D-Bus services run over QtDBus, whose threads share
# Qt's implicitly shared data and wait conditions: Qt is not built with the
# sanitizer and its atomics and futexes are invisible to it, so those tests
# give dozens of reports inside Qt and libdbus and none in our code. They run
# in the normal and the AddressSanitizer builds. So does the IBus bridge's
# test: libibus talks to the daemon on GLib's gdbus thread, and GLib's slice
# allocator hands memory between threads in ways the sanitizer cannot see.
TSAN_EXCLUDED = ^(platform\.DeskDBus|config\.DBusRoundTrip|platform\.IBusBridge)$$
# -O1, the level the sanitizer asks for at least: GCC compiles the
# instrumented libraries in about two thirds of -O2's time.
TSAN_OPTIMIZE = -O1 -g -DNDEBUG
TSAN_OPTIONS_CI = halt_on_error=1:abort_on_error=1:second_deadlock_stack=1:suppressions=$(abspath .)/scripts/tsan.supp
test-tsan: build
	@cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZANVO_TSAN=ON -DZANVO_TEST_WHOLE_PROGRAMS=ON \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO='$(TSAN_OPTIMIZE)' -DCMAKE_C_FLAGS_RELWITHDEBINFO='$(TSAN_OPTIMIZE)' \
	  -DZANVO_SHIPPED_DATA_FROM=$(abspath $(BUILD))/resources $(SAN_CMAKE_ARGS) >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS)
	@norandom=""; setarch $$(uname -m) -R true 2>/dev/null && norandom="setarch $$(uname -m) -R"; \
	  TSAN_OPTIONS=$(TSAN_OPTIONS_CI) $$norandom $(GUARD) scripts/run-ctest $(TSAN_BUILD) $(JOBS) \
	    -E '$(TSAN_EXCLUDED)'

# clang checks the locking annotations (base/thread_annotations.h) of every
# file $(BUILD) compiles: a GCC build ignores them.
check-locks: build
	@JOBS=$(JOBS) scripts/check-locks $(BUILD)

# The installed files are the same bytes wherever the clone and its build
# folder are: what is installed is built in $(BUILD) and again from a copy
# of the sources in another path, with $(BUILD)'s compilers and options, and
# the two staged installs are compared and searched for the build's paths,
# names and dates (scripts/check-reproducible). Only what the install takes
# is built, no test program.
check-reproducible: configure
	@JOBS=$(JOBS) scripts/check-reproducible $(BUILD)

# Every libFuzzer target (clang, ASan, UBSan) for FUZZ_SECONDS each, seeded
# with small valid files; the corpora grow in $(FUZZ_BUILD)/corpus. CI runs
# them briefly (FUZZ_SECONDS=10); a crash input lands in $(FUZZ_BUILD)/crashes.
# The targets run are those CMake lists in $(FUZZ_BUILD)/fuzz/targets,
# $(JOBS) at a time (scripts/run-fuzzers says what fails the run).
fuzz: setup
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  $(SAN_COMPILERS) -DZANVO_FUZZ=ON -DZANVO_BENCH=OFF $(SAN_CMAKE_ARGS) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target zanvo_fuzzers
	@$(FUZZ_BUILD)/fuzz/bin/make_fuzz_seeds $(FUZZ_BUILD)/corpus
	@scripts/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS) $(JOBS)

# With an IBus daemon answering: ZanvoMac3 registers itself and becomes the
# global engine until Control-C, which gives the previous engine back (the
# candidates go to the IBus panel under Wayland). Without one: the engine
# test host in this terminal. Both on the user's data folder
# ($$XDG_DATA_HOME/ZanvoMac3/); HOST_ARGS="--plan 自然码" and so on pass on to
# the host. VERBOSE=1 keeps the input method's console on the terminal (it
# goes to the system log otherwise).
HOST = $(abspath $(BUILD))/tools/zanvo-host
HOST_ARGS ?=
IM = $(abspath $(BUILD))/ZanvoMac3/ZanvoMac3
# A configured build is only brought up to date: no setup, no network.
run:
	@if [ -f $(BUILD)/build.ninja ]; then cmake --build $(BUILD) -j $(JOBS); else $(MAKE) --no-print-directory build; fi
	@if command -v ibus >/dev/null 2>&1 && ibus list-engine >/dev/null 2>&1; then \
	  echo "ZanvoMac3: $(IM) (Control-C ends it)"; \
	  $(IM) $(if $(VERBOSE),--verbose); \
	else \
	  echo "no IBus daemon answers; zanvo-host: $(HOST)"; \
	  $(HOST) $(HOST_ARGS); \
	fi

# Accuracy and latency on the whole clause sets (technical, general, story,
# and the words most said, typed alone), then
# start-up time (beside libime's when the peers are built: PEERS=<the folder of
# ../shared/bench/peers/build.sh>), memory, the one-key benchmark, the key
# road, one key through IBus, and a day of typing (SESSION_CHARS characters)
# on the key road and through IBus (bench/README.md).
SESSION_CHARS ?= 200000
LONG_TEXT = $(BUILD)/bench/long_text.tsv
bench: build
	@python3 bench/accuracy.py --host $(HOST)
	@python3 bench/accuracy.py --host $(HOST) bench/devset-general/devset-general.tsv
	@python3 bench/accuracy.py --host $(HOST) bench/devset-story/devset-story.tsv
	@python3 bench/accuracy.py --host $(HOST) bench/devset-chat/devset-chat.tsv
	@python3 bench/startup.py --host $(HOST) $(if $(PEERS),--peers $(PEERS))
	@scripts/with-xvfb dbus-run-session -- python3 bench/im_start.py --im $(IM)
	@$(BUILD)/bench/host_key_bench
	@$(BUILD)/bench/key_road_bench
	@dbus-run-session -- $(BUILD)/bench/ibus_key_bench
	@python3 bench/long_text.py --chars $(SESSION_CHARS) $(LONG_TEXT)
	@$(BUILD)/bench/session_bench --chars $(SESSION_CHARS) $(LONG_TEXT)
	@dbus-run-session -- $(BUILD)/bench/ibus_key_bench --long $(LONG_TEXT) --chars $(SESSION_CHARS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
