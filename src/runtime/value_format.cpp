// The display form (what scripts see) and the debug form (the structural form
// used in error messages) of values.
//
// Both walk the value with an explicit stack rather than by recursion, so a
// list nested a hundred thousand deep is written in full without exhausting
// the native stack.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "runtime/symbol.hpp"
#include "runtime/value.hpp"
#include "syntax/text_forms.hpp"

namespace kest {

namespace {

enum class Form { Display, Debug };

// A compound value being written: `next` is the index of its next part.
struct Frame {
  const Value* value;
  std::size_t next = 0;
  std::vector<std::pair<Symbol, const Value*>> scope;  // debug form of a Fn
};

void write_quoted(std::string& out, std::string_view text) { out += quote_text(text); }

void write_fn_head(std::string& out, const FnObj& fn) {
  out += "Fn([";
  for (std::size_t i = 0; i < fn.params.size(); ++i) {
    if (i > 0) out += ", ";
    write_quoted(out, fn.params[i]);
  }
  out += "], [";
  if (fn.body) {
    for (std::size_t i = 0; i < fn.body->size(); ++i) {
      if (i > 0) out += ", ";
      out += debug_form((*fn.body)[i]);
    }
  }
  out += "], {";
}

// Writes a value that has no parts completely and returns false; for a value
// with parts writes the text before the first part and returns true.
bool open(std::string& out, const Value& v, Form form) {
  const bool debug = form == Form::Debug;
  switch (v.kind()) {
    case ValueKind::Str:
      if (debug) {
        out += "Str(";
        write_quoted(out, v.text());
        out += ')';
      } else {
        out += v.text();
      }
      return false;
    case ValueKind::Number:
      if (debug) {
        out += "Number(";
        out += float_debug_form(v.num());
        out += ')';
      } else {
        append_number_display(out, v.num());
      }
      return false;
    case ValueKind::Bool:
      if (debug) out += "Bool(";
      out += v.truth() ? "true" : "false";
      if (debug) out += ')';
      return false;
    case ValueKind::Unit:
      out += debug ? "Unit" : "()";
      return false;
    case ValueKind::List:
      out += debug ? "List([" : "[";
      return true;
    case ValueKind::Ok:
      out += "Ok(";
      return true;
    case ValueKind::Err:
      out += "Err(";
      return true;
    case ValueKind::Fn:
      if (!debug) {
        out += "<fn>";
        return false;
      }
      write_fn_head(out, v.fn());
      return true;
    case ValueKind::Struct:
      if (debug) {
        out += "Struct { name: ";
        write_quoted(out, v.strct().name);
        out += ", fields: [";
      } else {
        out += v.strct().name;
        out += " { ";
      }
      return true;
    case ValueKind::Variant:
      if (debug) {
        out += "Variant { enum_name: ";
        write_quoted(out, v.var().enum_name);
        out += ", variant: ";
        write_quoted(out, v.var().variant);
        out += ", payload: [";
        return true;
      }
      out += v.var().variant;
      if (v.var().payload.empty()) return false;
      out += '(';
      return true;
  }
  return false;
}

// Writes the text before the frame's next part and returns that part, or
// writes the closing text and returns null when no part is left.
const Value* next_part(std::string& out, Frame& f, Form form) {
  const bool debug = form == Form::Debug;
  const Value& v = *f.value;
  const std::size_t i = f.next++;
  switch (v.kind()) {
    case ValueKind::List:
    case ValueKind::Variant: {
      const ValueList& parts = v.is_list() ? v.items() : v.var().payload;
      if (i < parts.size()) {
        if (i > 0) out += ", ";
        return &parts[i];
      }
      if (v.is_list())
        out += debug ? "])" : "]";
      else
        out += debug ? "] }" : ")";
      return nullptr;
    }
    case ValueKind::Ok:
    case ValueKind::Err:
      if (i == 0) return &v.inner();
      out += ')';
      return nullptr;
    case ValueKind::Fn:
      if (i < f.scope.size()) {
        if (i > 0) out += ", ";
        write_quoted(out, symbol_name(f.scope[i].first));
        out += ": ";
        return f.scope[i].second;
      }
      out += "})";
      return nullptr;
    case ValueKind::Struct: {
      const auto& fields = v.strct().fields;
      if (i < fields.size()) {
        if (debug) {
          // Each field is a pair: ("name", value)
          out += i > 0 ? "), (" : "(";
          write_quoted(out, fields[i].first);
          out += ", ";
        } else {
          if (i > 0) out += ", ";
          out += fields[i].first;
          out += ": ";
        }
        return &fields[i].second;
      }
      if (debug)
        out += fields.empty() ? "] }" : ")] }";
      else
        out += " }";
      return nullptr;
    }
    default:
      return nullptr;
  }
}

void write_value(std::string& out, const Value& root, Form form) {
  std::vector<Frame> stack;
  auto visit = [&](const Value& v) {
    if (!open(out, v, form)) return;
    Frame f{&v, 0, {}};
    if (v.is(ValueKind::Fn)) {
      v.fn().captured.for_each(
          [&](Symbol name, const Value& bound) { f.scope.emplace_back(name, &bound); });
    }
    stack.push_back(std::move(f));
  };
  visit(root);
  while (!stack.empty()) {
    const Value* part = next_part(out, stack.back(), form);
    if (part)
      visit(*part);
    else
      stack.pop_back();
  }
}

}  // namespace

void Value::fmt_display(std::string& out) const { write_value(out, *this, Form::Display); }

std::string Value::to_display_string() const {
  std::string out;
  fmt_display(out);
  return out;
}

void Value::fmt_debug(std::string& out) const { write_value(out, *this, Form::Debug); }

std::string Value::to_debug_string() const {
  std::string out;
  fmt_debug(out);
  return out;
}

void debug_format_value_list(std::string& out, const ValueList& values) {
  out += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    values[i].fmt_debug(out);
  }
  out += ']';
}

}  // namespace kest
