#include "json_text.h"

#include <cstdint>
#include <string>

#include <simdjson.h>

namespace korvane {

namespace {

using Json = nlohmann::ordered_json;
using simdjson::dom::element;
using simdjson::dom::element_type;

Json document_of(element value) {
  switch (value.type()) {
    case element_type::ARRAY: {
      const simdjson::dom::array items = value.get_array().value_unsafe();
      Json out = Json::array();
      auto& list = out.get_ref<Json::array_t&>();
      list.reserve(items.size());
      for (element item : items) list.push_back(document_of(item));
      return out;
    }
    case element_type::OBJECT: {
      const simdjson::dom::object fields = value.get_object().value_unsafe();
      Json out = Json::object();
      // A repeated key keeps its first place and its last value, as nlohmann's reader does.
      for (const auto field : fields) out[std::string(field.key)] = document_of(field.value);
      return out;
    }
    case element_type::INT64: {
      // nlohmann reads a number without a sign as unsigned. The one text told apart only there is
      // "-0", a signed zero to nlohmann; the page's JSON.stringify never writes it.
      const std::int64_t n = value.get_int64().value_unsafe();
      return n >= 0 ? Json(static_cast<std::uint64_t>(n)) : Json(n);
    }
    case element_type::UINT64:
      return Json(value.get_uint64().value_unsafe());
    case element_type::DOUBLE:
      return Json(value.get_double().value_unsafe());
    case element_type::STRING:
      return Json(std::string(value.get_string().value_unsafe()));
    case element_type::BOOL:
      return Json(value.get_bool().value_unsafe());
    case element_type::NULL_VALUE:
      break;
  }
  return Json(nullptr);
}

}  // namespace

Json parse_json_text(std::string_view text) {
  // One reader per thread: it keeps its buffers from one text to the next.
  thread_local simdjson::dom::parser parser;
  element root;
  if (parser.parse(text.data(), text.size()).get(root) == simdjson::SUCCESS) return document_of(root);
  return Json::parse(text, nullptr, false);
}

}  // namespace korvane
