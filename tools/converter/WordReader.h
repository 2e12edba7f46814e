// Reads a GroundTraffic file the way the format is defined: whitespace-separated words, with some commands
// taking numbers, further words or the rest of their line. Like a text stream, the first failed read puts
// the reader into a failed state in which every later read fails too. Numbers are read independently of
// the process locale, and the line number of the last word is kept for messages.
#pragma once

#include <cstddef>
#include <string>

namespace tvoconv {

class WordReader {
  public:
    explicit WordReader(std::string strText);

    bool Failed() const { return bFailed_; }
    // 1-based line on which the last word or number started.
    std::size_t Line() const { return ulTokenLine_; }

    // Skips white space and reads up to the next white space; false at the end of the text.
    bool ReadWord(std::string& strWord);
    // The longest decimal number at the next non-blank position (sign, digits, point, exponent); the rest
    // of the word stays for the next read. No number, or one out of range, sets value 0 and fails.
    bool ReadDouble(double& dblValue);
    bool ReadInt(int& intValue);
    // Everything up to the next line feed, which is consumed; a carriage return before it is dropped so
    // that files with CR LF line ends read the same. Empty once the reader has failed.
    std::string RestOfLine();
    // Skips spaces, tabs and line breaks and returns the next character, or -1 at the end of the text.
    int SkipBlanksAndPeek();
    // The text at the current position up to the next white space, to show what could not be read.
    std::string UpcomingWord() const;
    // The character at the current position, without skipping anything; -1 at the end of the text.
    int PeekHere() const;

  private:
    void SkipWhiteSpace();
    void Advance(std::size_t ulCount);
    void Fail();

    std::string strText_;
    std::size_t ulPos_ = 0;
    std::size_t ulLine_ = 1;  // line of ulPos_
    std::size_t ulTokenLine_ = 1;
    bool bFailed_ = false;
};

}  // namespace tvoconv
