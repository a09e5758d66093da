#include "tests/support/report_readers.h"
#include "tests/support/stashfix_names.h"

#include <gtest/gtest.h>

std::vector<std::vector<std::string>> CsvRows(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  size_t at = 0;
  while (at < text.size()) {
    if (text[at] == '"') {
      // A quoted field runs to the quotation mark that is not doubled.
      ++at;
      for (;;) {
        if (at >= text.size()) {
          ADD_FAILURE() << "a quoted field does not end: " << text;
          return rows;
        }
        if (text[at] == '"' && at + 1 < text.size() && text[at + 1] == '"') {
          field += '"';
          at += 2;
        } else if (text[at] == '"') {
          ++at;
          break;
        } else {
          field += text[at++];
        }
      }
      if (at < text.size() && text[at] != ',' && text[at] != '\n') {
        ADD_FAILURE() << "text after a quoted field at byte " << at << ": " << text;
        return rows;
      }
      continue;
    }
    if (text[at] == ',') {
      row.push_back(field);
      field.clear();
    } else if (text[at] == '\n') {
      row.push_back(field);
      field.clear();
      rows.push_back(row);
      row.clear();
    } else {
      field += text[at];
    }
    ++at;
  }
  EXPECT_TRUE(row.empty() && field.empty()) << "the last line has no line end: " << text;
  return rows;
}

std::string BytesOfHex(std::string_view hex) {
  const auto value = [](char c) -> int {
    if (c >= '0' && c <= '9')
      return c - '0';
    if (c >= 'a' && c <= 'f')
      return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
      return c - 'A' + 10;
    return -1;
  };
  std::string bytes;
  EXPECT_EQ(hex.size() % 2, 0u) << hex;
  for (size_t at = 0; at + 1 < hex.size(); at += 2) {
    const int high = value(hex[at]), low = value(hex[at + 1]);
    if (high < 0 || low < 0) {
      ADD_FAILURE() << "not hex: " << hex;
      return bytes;
    }
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}
