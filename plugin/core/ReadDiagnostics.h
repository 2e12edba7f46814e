// What the control-file readers say about a file beyond loading it: errors that name the file, the line,
// the command and the field, and a diagnostics mode in which a reader collects every finding in a sink
// instead of stopping at the first error (tarvelo-lint).
//
// Without a sink a reader behaves as the plugin always has: the first malformed number ends reading with
// an exception. The exceptions keep their standard types (std::invalid_argument, std::out_of_range) so
// every caller catches what it did before; they only carry the place in what().
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class Severity { Error, Warning };

struct Diagnostic {
    std::string strFile;
    int intLine = 0;  // 1-based; 0 when the finding is about the file as a whole
    Severity severity = Severity::Error;
    std::string strMessage;
};

// Receives findings, and the facts a checker needs to judge a package as a whole (object paths,
// waypoints, dataref operands), each with the line it came from.
class DiagnosticSink {
  public:
    virtual ~DiagnosticSink() = default;
    virtual void Report(const Diagnostic& diagnostic) = 0;
    virtual void NoteObjectPath(const std::string& /*strFile*/, int /*intLine*/,
                                const std::string& /*strPath*/) {}
    virtual void NoteWaypoint(const std::string& /*strFile*/, int /*intLine*/, double /*dblLat*/,
                              double /*dblLon*/) {}
    virtual void NoteDatarefOperand(const std::string& /*strFile*/, int /*intLine*/,
                                    const std::string& /*strName*/) {}
    // A dataref the line writes (the target of VALUE, CAP, KEYFRAME).
    virtual void NoteDatarefTarget(const std::string& /*strFile*/, int /*intLine*/,
                                   const std::string& /*strName*/) {}
    // A static object where it is placed, with the fields of its line as written.
    virtual void NoteStaticObject(const std::string& /*strFile*/, int /*intLine*/, double /*dblLat*/,
                                  double /*dblLon*/, const std::vector<std::string>& /*vctFields*/) {}

    void Error(const std::string& strFile, int intLine, const std::string& strMessage) {
        Report({strFile, intLine, Severity::Error, strMessage});
    }
    void Warning(const std::string& strFile, int intLine, const std::string& strMessage) {
        Report({strFile, intLine, Severity::Warning, strMessage});
    }
};

// A sink that keeps every finding in order.
class DiagnosticList : public DiagnosticSink {
  public:
    void Report(const Diagnostic& diagnostic) override { vctDiagnostics.push_back(diagnostic); }
    std::vector<Diagnostic> vctDiagnostics;
};

// A sink for the few findings that the plugin tells in its log as well: each is a warning with its place.
class LogWarningSink : public DiagnosticSink {
  public:
    void Report(const Diagnostic& diagnostic) override;
};

// The lines a reader passed over: unknown commands, and known ones with a field count it does not read.
// The plugin tells them in one warning per file, at the first of them, with their count and lines;
// tarvelo-lint names each with its cause instead.
class IgnoredLines {
  public:
    void Add(int intLine);
    // The warning, when there was any such line.
    void Report(const std::string& strFile) const;

  private:
    int intCount = 0;
    std::vector<int> vctShown;  // the first lines, as many as the warning lists
};

// The place part of an error thrown while reading a control file; what() reads "file:line: message".
class PlacedError {
  public:
    PlacedError(std::string strFile, int intLine, std::string strMessage)
        : strFile(std::move(strFile)), intLine(intLine), strMessage(std::move(strMessage)) {}
    virtual ~PlacedError() = default;
    Diagnostic AsDiagnostic() const { return {strFile, intLine, Severity::Error, strMessage}; }

    std::string strFile;
    int intLine;
    std::string strMessage;
};

std::string PlaceText(const std::string& strFile, int intLine, const std::string& strMessage);

class PlacedInvalidArgument : public std::invalid_argument, public PlacedError {
  public:
    PlacedInvalidArgument(const std::string& strFile, int intLine, const std::string& strMessage)
        : std::invalid_argument(PlaceText(strFile, intLine, strMessage)),
          PlacedError(strFile, intLine, strMessage) {}
    // For a reader whose messages have their own established form.
    PlacedInvalidArgument(const std::string& strWhat, const std::string& strFile, int intLine,
                          const std::string& strMessage)
        : std::invalid_argument(strWhat), PlacedError(strFile, intLine, strMessage) {}
};

class PlacedOutOfRange : public std::out_of_range, public PlacedError {
  public:
    PlacedOutOfRange(const std::string& strFile, int intLine, const std::string& strMessage)
        : std::out_of_range(PlaceText(strFile, intLine, strMessage)),
          PlacedError(strFile, intLine, strMessage) {}
    PlacedOutOfRange(const std::string& strWhat, const std::string& strFile, int intLine,
                     const std::string& strMessage)
        : std::out_of_range(strWhat), PlacedError(strFile, intLine, strMessage) {}
};

// One line of a control file, for the messages of the field readers below: "COMMAND: what 'text' ...".
struct LinePlace {
    const std::string& strFile;
    int intLine;
    std::string_view strCommand;
};

// The number conversions of NumParse, with errors that name the place and the field ("latitude"):
// PlacedInvalidArgument when no number starts the field, PlacedOutOfRange when it does not fit.
double ReadDoubleField(const LinePlace& place, std::string_view strField, const char* chrWhat);
float ReadFloatField(const LinePlace& place, std::string_view strField, const char* chrWhat);
int ReadIntField(const LinePlace& place, std::string_view strField, const char* chrWhat);
// An unsigned 32-bit setting: 0 to 4294967295 as written; a negative value down to -2147483648 wraps
// around as it always has (-1 is 4294967295); anything beyond is out of range.
std::uint32_t ReadUnsignedField(const LinePlace& place, std::string_view strField, const char* chrWhat);

struct TextFile;

// A control file that is there but cannot be read (TextFile::strError): an error naming it and the reason,
// to the sink when there is one, else to the log; the package goes on without the file.
void ReportUnreadableFile(const TextFile& file, const std::string& strFile, DiagnosticSink* ptrSink);

// The field as it goes into a message: quoted, cut short when it is long, and with the characters that
// an editor does not show written out (<TAB>, <CR>, <BOM>, <NBSP>, <0x01>), so that 'DREF' and '<BOM>DREF'
// do not read the same.
std::string QuoteField(std::string_view strField);
// The same without quotes and at any length.
std::string VisibleText(std::string_view strText);
