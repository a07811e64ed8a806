#pragma once
// Parsing multipart/form-data bodies, the form the storage client uploads files in.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

struct MultipartPart {
  std::string name;          // the form field name ("" for the storage client's file part)
  std::optional<std::string> filename;
  std::string content_type;  // as sent, "" when the part has none
  std::string data;
};

// The boundary of a multipart/form-data Content-Type header, or nothing when it is not one.
std::optional<std::string> multipart_boundary(std::string_view content_type);
// The parts of a multipart/form-data body; nothing when the body is malformed.
std::optional<std::vector<MultipartPart>> parse_multipart(std::string_view body, std::string_view boundary);

}  // namespace korvane
