// The fields of one line after another, as strings whose room is kept from line to line: a reader that
// hands its fields on as strings splits a long file without allocating for every line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class FieldBuffer {
  public:
    // Splits like TokenizeString with one delimiter: runs of it collapse and no field is empty. The fields
    // are valid until the next call.
    const std::vector<std::string>& Split(std::string_view strLine, char chrDelimiter);

  private:
    std::vector<std::string_view> vctViews;
    std::vector<std::string> vctFields;
};
