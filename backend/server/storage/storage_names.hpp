#pragma once
// Checks on the bucket ids, object names and media types a storage request names.
#include <string>
#include <string_view>

namespace korvane {

// Object names are folder paths of plain segments ([A-Za-z0-9._-], never "." or ".."), so a name can never
// reach outside its bucket whatever the caller sends.
bool valid_object_name(std::string_view name);
bool valid_bucket_id(std::string_view bucket);
// The media type of a Content-Type value without its parameters, in lower case.
std::string media_type(std::string_view content_type);

}  // namespace korvane
