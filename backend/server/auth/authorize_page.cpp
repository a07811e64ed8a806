// Self-contained pages (inline style, no script), so their Content-Security-Policy can forbid everything else.
#include "auth/authorize_page.hpp"

namespace korvane {

// Builds whole HTML pages as strings, joining fixed markup with the caller's text. Both page
// functions share the kStyle sheet and pass each piece of caller text through html_escape, whether
// it lands in an element or inside a quoted attribute. The escaping works byte by byte, which
// leaves multi-byte UTF-8 characters intact because none of their bytes equals one of the five
// escaped ASCII characters.
std::string html_escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      // One pass over the input means the ampersands added here are not escaped again; text that
      // already reads "&lt;" becomes "&amp;lt;" and is displayed as typed.
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

namespace {
// Goes into the style element unescaped, so it must stay constant text with no caller data in it.
const char* kStyle =
    "body{font-family:system-ui,sans-serif;background:#f4f4f5;display:flex;justify-content:center;padding-top:10vh}"
    "main{background:#fff;padding:2rem;border-radius:12px;box-shadow:0 1px 4px #0002;width:22rem}"
    "label{display:block;margin:.8rem 0 .3rem}input{width:100%;padding:.5rem;box-sizing:border-box}"
    "button{margin-top:1rem;padding:.6rem 1rem;border-radius:8px;border:1px solid #999;cursor:pointer}"
    ".error{color:#b91c1c}";
}

std::string render_authorize_page(const std::map<std::string, std::string>& hidden_fields, const std::string& provider,
                                  const std::string& error_text) {
  std::string html = "<!doctype html><html><head><meta charset=\"utf-8\"><title>Sign in</title><style>";
  html += kStyle;
  html += "</style></head><body><main><h1>Sign in with " + html_escape(provider) + "</h1>";
  html += "<p>Local backend: confirm with an existing account.</p>";
  if (!error_text.empty()) html += "<p class=\"error\">" + html_escape(error_text) + "</p>";
  html += "<form method=\"post\" action=\"/auth/v1/authorize\">";
  // Carries the caller's values through the form post. A key called "email" or "password" would be
  // submitted twice, since the form has inputs of those names.
  for (const auto& [name, value] : hidden_fields) {
    html += "<input type=\"hidden\" name=\"" + html_escape(name) + "\" value=\"" + html_escape(value) + "\">";
  }
  html += "<label for=\"email\">E-mail</label><input id=\"email\" name=\"email\" type=\"email\" required>";
  html += "<label for=\"password\">Password</label><input id=\"password\" name=\"password\" type=\"password\" required>";
  html += "<button type=\"submit\" name=\"decision\" value=\"allow\">Continue</button> ";
  // formnovalidate lets Cancel submit while the required inputs are still empty; the browser sends
  // the "decision" value of the pressed button.
  html += "<button type=\"submit\" name=\"decision\" value=\"deny\" formnovalidate>Cancel</button>";
  html += "</form></main></body></html>";
  return html;
}

std::string render_message_page(const std::string& title, const std::string& text) {
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + html_escape(title) + "</title><style>" + kStyle +
         "</style></head><body><main><h1>" + html_escape(title) + "</h1><p>" + html_escape(text) +
         "</p></main></body></html>";
}

}  // namespace korvane
