/*
 * Returns the path that __FILE__ gives for this source.
 */
#include "parts/fixture.h"

const char* Fixture::here() const { return __FILE__; }
