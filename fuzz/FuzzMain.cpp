// The libFuzzer entry of one reader target (chosen at build time): any exception the reader is not
// documented to throw, and any leak or misuse the target finds afterwards, ends the run as a crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "support/ReaderFuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        readerfuzz::RunReaderTarget(TVO_FUZZ_TARGET, data, size);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "FINDING in reader target %s: %s\n", TVO_FUZZ_TARGET, error.what());
        std::abort();
    } catch (...) {
        std::fprintf(stderr, "FINDING in reader target %s: an exception of an unknown type\n",
                     TVO_FUZZ_TARGET);
        std::abort();
    }
    return 0;
}
