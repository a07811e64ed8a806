#pragma once
// Reading a command's arguments with errors that name the command and the argument.
#include <string>

#include "command_bridge.h"

namespace korvane {

inline const Json* find_arg(const Json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(name);
  return found == object.end() || found->is_null() ? nullptr : &*found;
}

inline std::string string_arg(const CommandRequest& request, const Json& object, const char* name) {
  const Json* value = find_arg(object, name);
  if (!value) throw CommandError(request.key + ": missing argument \"" + name + "\"");
  if (!value->is_string()) throw CommandError(request.key + ": argument \"" + name + "\" must be a string");
  return value->get<std::string>();
}

}  // namespace korvane
