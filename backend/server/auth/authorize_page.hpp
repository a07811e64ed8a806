#pragma once
// The HTML pages of the local sign-in step: the form and the outcome messages.
#include <map>
#include <string>

namespace korvane {

std::string html_escape(const std::string& text);

// The local stand-in for an identity provider's consent step: an existing account confirms with its password.
std::string render_authorize_page(const std::map<std::string, std::string>& hidden_fields, const std::string& provider,
                                  const std::string& error_text);

std::string render_message_page(const std::string& title, const std::string& text);

}  // namespace korvane
