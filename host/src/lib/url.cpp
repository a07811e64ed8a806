/*
 * Reads the scheme of an address and rewrites addresses of non-special schemes in normal form.
 * Input is first stripped of stray control characters, then cut from the outside in: scheme,
 * fragment, query, authority and path. Each part is percent-encoded with its own character set and
 * kept separately, and the output is joined only once everything has parsed. A failure at any step
 * gives nothing instead of a partial address.
 */
#include "url.h"

#include <cctype>
#include <vector>

namespace korvane {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Leading and trailing C0 controls and spaces go, and so do tabs and newlines anywhere.
std::string clean_input(std::string_view input) {
  std::size_t begin = 0, end = input.size();
  while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20) --end;
  std::string out;
  for (char c : input.substr(begin, end - begin))
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  return out;
}

enum class EncodeSet { c0, fragment, query, path, userinfo };

// Control characters, DEL and bytes above 0x7e are encoded in every set. A space is encoded only
// where a set lists it, so c0 leaves it alone.
bool in_set(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7e) return true;
  auto any = [c](std::string_view chars) { return chars.find(static_cast<char>(c)) != std::string_view::npos; };
  switch (set) {
    case EncodeSet::c0: return false;
    case EncodeSet::fragment: return any(" \"<>`");
    case EncodeSet::query: return any(" \"#<>");
    case EncodeSet::path: return any(" \"#<>?^`{}");
    case EncodeSet::userinfo: return any(" \"#<>?^`{}/:;=@[\\]|");
  }
  return false;
}

// Works byte by byte, so a two-byte "é" becomes "%C3%A9". No set contains "%", so escapes already
// in the input are kept and not encoded twice.
void append_encoded(std::string& out, char c, EncodeSet set) {
  auto byte = static_cast<unsigned char>(c);
  if (!in_set(byte, set)) {
    out += c;
    return;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[byte >> 4];
  out += kHex[byte & 15];
}

bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Escaped dots count as dots too. This works on encoded segments because "%2e" passes through
// encoding unchanged.
bool is_single_dot(std::string_view segment) { return segment == "." || lower(segment) == "%2e"; }

bool is_double_dot(std::string_view segment) {
  std::string s = lower(segment);
  return s == ".." || s == ".%2e" || s == "%2e." || s == "%2e%2e";
}

// Opaque host: refuses forbidden code points, percent-encodes the rest as C0 controls.
std::optional<std::string> parse_opaque_host(std::string_view text) {
  // The explicit length is needed because the first character is NUL, which would otherwise end
  // the literal at once.
  static constexpr std::string_view kForbidden{"\0\t\n\r #/:<>?@[\\]^|", 17};
  std::string out;
  for (char c : text) {
    if (kForbidden.find(c) != std::string_view::npos) return std::nullopt;
    append_encoded(out, c, EncodeSet::c0);
  }
  return out;
}

}  // namespace

// A letter must come first and a colon must end the scheme: " Foo+1:x" gives "foo+1", while "1a:x"
// and "foo" give nothing.
std::optional<std::string> url_scheme(std::string_view input) {
  std::string text = clean_input(input);
  if (text.empty() || !is_alpha(text[0])) return std::nullopt;
  std::size_t i = 1;
  while (i < text.size() && (is_alpha(text[i]) || is_digit(text[i]) || text[i] == '+' || text[i] == '-' || text[i] == '.'))
    ++i;
  if (i >= text.size() || text[i] != ':') return std::nullopt;
  return lower(std::string_view(text).substr(0, i));
}

std::optional<std::string> serialize_non_special_url(std::string_view input) {
  std::optional<std::string> scheme = url_scheme(input);
  if (!scheme || is_special(*scheme)) return std::nullopt;
  std::string text = clean_input(input);
  // Lower-casing keeps the length, so the scheme's size plus one skips exactly the scheme and its
  // colon. The text must be cleaned the same way as in url_scheme for this offset to hold.
  std::string_view rest = std::string_view(text).substr(scheme->size() + 1);

  std::optional<std::string> host, port, query, fragment;
  std::string userinfo;
  std::vector<std::string> path;
  std::optional<std::string> opaque_path;

  // Split off the fragment and the query first; neither is part of the path.
  std::string_view before_fragment = rest;
  // The fragment is cut before the query because a "?" after "#" belongs to the fragment:
  // "a:b#c?d" has the fragment "c?d" and no query.
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    std::string encoded;
    for (char c : rest.substr(hash + 1)) append_encoded(encoded, c, EncodeSet::fragment);
    fragment = encoded;
    before_fragment = rest.substr(0, hash);
  }
  std::string_view hierarchical = before_fragment;
  if (auto question = before_fragment.find('?'); question != std::string_view::npos) {
    std::string encoded;
    for (char c : before_fragment.substr(question + 1)) append_encoded(encoded, c, EncodeSet::query);
    query = encoded;
    hierarchical = before_fragment.substr(0, question);
  }

  // Without a leading slash the rest is one opaque path: it is not split into segments and its
  // dots are not resolved.
  if (!hierarchical.starts_with('/')) {
    std::string encoded;
    for (char c : hierarchical) append_encoded(encoded, c, EncodeSet::c0);
    opaque_path = encoded;
  } else {
    std::string_view path_text = hierarchical;
    if (hierarchical.starts_with("//")) {
      std::string_view authority = hierarchical.substr(2);
      std::size_t end = authority.find('/');
      if (end == std::string_view::npos) end = authority.size();
      path_text = authority.substr(end);
      authority = authority.substr(0, end);
      // The last "@" ends the credentials, and earlier ones are encoded: "a@b@h" gives the user
      // "a%40b" and the host "h".
      if (auto at = authority.rfind('@'); at != std::string_view::npos) {
        std::string_view credentials = authority.substr(0, at);
        authority = authority.substr(at + 1);
        std::string_view user = credentials, password;
        bool has_password = false;
        // The first colon separates user and password. Later ones belong to the password and
        // become "%3A".
        if (auto colon = credentials.find(':'); colon != std::string_view::npos) {
          user = credentials.substr(0, colon);
          password = credentials.substr(colon + 1);
          has_password = true;
        }
        std::string encoded_user, encoded_password;
        for (char c : user) append_encoded(encoded_user, c, EncodeSet::userinfo);
        for (char c : password) append_encoded(encoded_password, c, EncodeSet::userinfo);
        // An empty password loses its colon, so "u:@h" is written "u@h", while ":p@h" keeps its
        // empty user.
        if (has_password && !encoded_password.empty()) userinfo = encoded_user + ":" + encoded_password + "@";
        else if (!encoded_user.empty()) userinfo = encoded_user + "@";
        if (authority.empty()) return std::nullopt;  // credentials without a host
      }
      if (authority.starts_with('[')) return std::nullopt;  // IP-literal hosts are not accepted here
      std::string_view host_text = authority;
      if (auto colon = authority.find(':'); colon != std::string_view::npos) {
        host_text = authority.substr(0, colon);
        std::string_view digits = authority.substr(colon + 1);
        // A colon with no digits after it is accepted and dropped, so "h:" becomes "h".
        if (!digits.empty()) {
          unsigned long value = 0;
          for (char c : digits) {
            if (!is_digit(c)) return std::nullopt;
            value = value * 10 + static_cast<unsigned long>(c - '0');
            // Checking after each digit stops the value before it can overflow. Leading zeros
            // vanish in the conversion, so "0080" becomes "80".
            if (value > 65535) return std::nullopt;
          }
          port = std::to_string(value);
        }
        if (host_text.empty()) return std::nullopt;  // a port needs a host
      }
      host = parse_opaque_host(host_text);
      if (!host) return std::nullopt;
    }
    // Path segments, with "." and ".." resolved as the standard does.
    if (!path_text.empty()) {
      // A non-empty path_text starts with "/" here, so dropping one character is correct.
      std::string_view segments = path_text.substr(1);
      while (true) {
        std::size_t slash = segments.find('/');
        bool last = slash == std::string_view::npos;
        std::string_view raw = last ? segments : segments.substr(0, slash);
        std::string segment;
        for (char c : raw) append_encoded(segment, c, EncodeSet::path);
        // At the root there is nothing to pop and ".." is ignored. A final dot segment leaves an
        // empty one to keep the trailing slash: "/a/b/.." becomes "/a/".
        if (is_double_dot(segment)) {
          if (!path.empty()) path.pop_back();
          if (last) path.emplace_back();
        } else if (is_single_dot(segment)) {
          if (last) path.emplace_back();
        } else {
          path.push_back(segment);
        }
        if (last) break;
        segments = segments.substr(slash + 1);
      }
    }
  }

  std::string out = *scheme + ":";
  if (host) {
    out += "//" + userinfo + *host;
    if (port) out += ":" + *port;
  }
  if (opaque_path) {
    out += *opaque_path;
  } else {
    // Without a host, an empty first segment would put "//" after the scheme and be read back as
    // an authority. The "/." prevents that: "x:/a/..//b" is written "x:/.//b".
    if (!host && path.size() > 1 && path.front().empty()) out += "/.";
    for (const std::string& segment : path) out += "/" + segment;
  }
  // A query or fragment that is present but empty keeps its "?" or "#", because presence is tested
  // and not length.
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

}  // namespace korvane
