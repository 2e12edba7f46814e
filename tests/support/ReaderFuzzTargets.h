// One entry per file reader, shared by the libFuzzer programs (fuzz/) and the regression test that replays
// their saved inputs: each feeds raw bytes to a reader the way the plugin or a tool would, accepts only the
// errors that reader is documented to throw, and then checks that nothing is left behind in the simulator.
//
// A finding (a broken invariant) is thrown as ReaderFinding; any other exception that leaves RunReaderTarget
// is one as well. Memory errors and undefined behaviour are left to the sanitizers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace readerfuzz {

class ReaderFinding : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

// Names of the targets, also the folder names of their seeds and saved regressions.
const std::vector<std::string>& TargetNames();
bool HasTarget(const std::string& strTarget);

// Feeds one input to one reader. Throws ReaderFinding for a leak, a misuse of the simulator's API or an
// exception that reached a simulator callback; lets every undocumented exception of the reader through.
// A reader that can stop at the first error or collect every finding is run both ways on a replayed input
// (the string form), and one way, chosen by the input's bytes, on a fuzzer's input (the bytes form).
void RunReaderTarget(const std::string& strTarget, const std::uint8_t* data, std::size_t size);
void RunReaderTarget(const std::string& strTarget, const std::string& strInput);

}  // namespace readerfuzz
