// The fixed set of methods on texts, lists, results, structs and variants.
#include <initializer_list>

#include <fmt/format.h>

#include "runtime/interpreter.hpp"

namespace kest {
namespace {

using Names = std::initializer_list<std::string_view>;
// Each method answers to several spellings, and a call matches when its name equals any one of
// them; kLen serves both texts and lists.
const Names kLen = {"len", "长", "长度", "長さ", "길이", "ความยาว"};
const Names kIsEmpty = {"is_empty", "是空"};
const Names kContains = {"contains", "包含"};
const Names kPushStr = {"push_str", "推_文"};
const Names kToString = {"to_string", "转文"};
const Names kPush = {"push", "推", "添加", "追加", "추가", "เพิ่ม"};
const Names kTag = {"tag", "标签", "タグ", "태그", "ป้าย"};

// Compares bytes exactly with a linear scan, so a name must match an entry in full, with the same
// case.
bool is_one_of(std::string_view name, const Names& names) {
  for (auto n : names)
    if (n == name) return true;
  return false;
}

// Every unmatched call ends here, with the receiver's display form in the message.
EvalResult no_method(std::string_view method, const Value& receiver) {
  return error_result(fmt::format("no method '{}' on {}", method, receiver.to_display_string()));
}

}  // namespace

// Never changes the receiver: push_str and push build a new value, and the other methods read
// only, so cases that change nothing can return the receiver itself.
EvalResult Interpreter::call_method(Value receiver, std::string_view method, ValueList args) {
  switch (receiver.kind()) {
    case ValueKind::Str: {
      const std::string& text = receiver.text();
      // Counts the bytes of the stored string (std::string::size), not its characters.
      if (is_one_of(method, kLen)) return Value::number(static_cast<double>(text.size()));
      if (is_one_of(method, kIsEmpty)) return Value::boolean(text.empty());
      if (is_one_of(method, kContains)) {
        // A missing or non-text argument gives false rather than an error; an empty search text is
        // always found, giving true.
        bool found = !args.empty() && args[0].is_str() &&
                     text.find(args[0].text()) != std::string::npos;
        return Value::boolean(found);
      }
      if (is_one_of(method, kPushStr)) {
        // Without a text argument the text comes back unchanged.
        if (args.empty() || !args[0].is_str()) return receiver;
        return Value::str(text + args[0].text());
      }
      if (is_one_of(method, kToString)) return receiver;
      break;
    }
    case ValueKind::List: {
      if (is_one_of(method, kLen)) return Value::number(static_cast<double>(receiver.items().size()));
      if (is_one_of(method, kPush)) {
        // Only args[0] is appended; with no argument the list comes back unchanged, and extra
        // arguments are ignored.
        if (args.empty()) return receiver;
        // Copies the items so that the receiver's own list keeps its length.
        ValueList items = receiver.items();
        items.push_back(std::move(args[0]));
        return Value::list(std::move(items));
      }
      break;
    }
    case ValueKind::Ok:
      // Ok answers any method name with any arguments by giving its payload.
      return receiver.inner();
    case ValueKind::Err:
      // Unwrapping an error is a failure, not a way to read its payload.
      if (method == "unwrap" || method == "expect") {
        return error_result(
            fmt::format("called unwrap on Err({})", receiver.inner().to_display_string()));
      }
      // Any other name on Err gives the payload, as Ok does.
      return receiver.inner();
    case ValueKind::Struct: {
      // A field is read only by a call with no arguments; with arguments it falls through to
      // no_method.
      if (!args.empty()) break;
      // The first field with the method's name wins.
      for (const auto& [field, value] : receiver.strct().fields) {
        if (field == method) return value;
      }
      return error_result(
          fmt::format("no field '{}' on {}", method, receiver.to_display_string()));
    }
    case ValueKind::Variant:
      if (args.empty() && is_one_of(method, kTag)) return Value::str(receiver.var().variant);
      break;
    default:
      break;
  }
  return no_method(method, receiver);
}

}  // namespace kest
