/*
 * Builds Error values as immutable, shared node chains. wrap puts a new node in front of its
 * cause's and copies the full text, so text() needs no walk. isCanceled and http do walk the
 * chain, starting from the outermost node.
 */
#include "core/error.h"

namespace tavro {

Error::Error(std::string text) : node_(std::make_shared<Node>(Node{std::move(text), {}, {}, false})) {}

Error Error::canceled() {
  return Error(std::make_shared<Node>(Node{"context canceled", {}, {}, true}));
}

Error Error::deadlineExceeded() {
  return Error(std::make_shared<Node>(Node{"context deadline exceeded", {}, {}, true}));
}

Error Error::http(HTTPError h, std::string text) {
  return Error(std::make_shared<Node>(Node{std::move(text), {}, std::move(h), false}));
}

std::optional<Error> Error::cause() const {
  if (!node_->cause) return std::nullopt;
  return Error(node_->cause);
}

bool Error::isCanceled() const {
  for (const Node* n = node_.get(); n; n = n->cause.get())
    if (n->canceled) return true;
  return false;
}

const HTTPError* Error::http() const {
  for (const Node* n = node_.get(); n; n = n->cause.get())
    if (n->http) return &*n->http;
  return nullptr;
}

Error wrap(const Error& cause, std::string_view prefix) {
  std::string text(prefix);
  text += ": ";
  text += cause.text();
  // The new node has no http payload or cancel flag of its own; both stay findable through the
  // kept cause.
  return Error(std::make_shared<Error::Node>(Error::Node{std::move(text), cause.node_, {}, false}));
}

std::string quote(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Other control bytes and DEL become \xNN, so byte 0x1b gives \x1b; bytes from 0x80 up
        // pass through unchanged, so UTF-8 text stays readable.
        if (c < 0x20 || c == 0x7f)
          out += fmt::format("\\x{:02x}", c);
        else
          out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

}  // namespace tavro
