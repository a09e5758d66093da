// Readers of the report that other programs read, as such a program would
// read it: CSV rows by the usual quoting rules, and hex digits back to bytes.
// (JSON is read with nlohmann::json.)
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The rows of CSV text: fields split at commas, a quoted field may hold
// commas, line ends and doubled quotation marks. A malformed text fails the
// test that reads it.
std::vector<std::vector<std::string>> CsvRows(std::string_view text);

// The bytes that hex digits (two a byte, any case) stand for; bad digits fail the test.
std::string BytesOfHex(std::string_view hex);
