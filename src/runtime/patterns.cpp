// Pattern matching of match arms.
#include "runtime/interpreter.hpp"
#include <cmath>

namespace kest {
namespace {

bool is_ok_name(std::string_view n) { return n == "ok" || n == "好"; }
bool is_bad_name(std::string_view n) { return n == "bad" || n == "坏"; }

}  // namespace

// Dispatches on the pattern node's alternative index; Ident patterns write into `bindings` as they
// match.
bool Interpreter::match_pattern(const Pattern& p, const Value& v, ScopeMap& bindings) const {
  switch (p.node.index()) {
    case 0:  // Wildcard
      return true;
    case 1:  // Str
      return v.is_str() && v.text() == p.as<pat::Str>().text;
    case 2: {  // Number
      double n = p.as<pat::Number>().value;
      // The match uses an absolute tolerance of 1e-12, so 0.1 + 0.2 matches the pattern 0.3, since
      // the two differ by about 5.5e-17.
      return v.is_number() && std::abs(n - v.num()) < 1e-12;
    }
    case 3:  // Bool
      return v.is(ValueKind::Bool) && v.truth() == p.as<pat::Bool>().value;
    case 4: {  // Ident
      const std::string& name = p.as<pat::Ident>().name;
      // A registered variant without payload matches only itself.
      auto var = variants.find(name);
      // Only registered variants with no payload act as constants; any other name binds the value.
      // For "Color::Red" the short name is "Red", and the enum name must match as well.
      if (var != variants.end() && var->second.payload_count == 0) {
        size_t sep = name.rfind("::");
        std::string_view short_name =
            sep == std::string::npos ? std::string_view(name) : std::string_view(name).substr(sep + 2);
        return v.is(ValueKind::Variant) && v.var().variant == short_name &&
               v.var().enum_name == var->second.enum_name && v.var().payload.empty();
      }
      bindings.insert(name, v);
      return true;
    }
    case 5: {  // Constructor
      const auto& c = p.as<pat::Constructor>();
      const Value* target = nullptr;
      // An ok name unwraps Ok and a bad name unwraps Err; an ok name against a plain value matches
      // that value itself. Without an inner pattern, any accepted target matches.
      if (v.is(ValueKind::Ok) && is_ok_name(c.name)) target = &v.inner();
      else if (v.is(ValueKind::Err) && is_bad_name(c.name)) target = &v.inner();
      else if (!v.is(ValueKind::Ok) && !v.is(ValueKind::Err) && is_ok_name(c.name)) target = &v;
      if (target == nullptr) return false;
      if (!c.inner) return true;
      return match_pattern(**c.inner, *target, bindings);
    }
    case 6: {  // Variant
      const auto& vp = p.as<pat::Variant>();
      bool wraps = (v.is(ValueKind::Ok) && is_ok_name(vp.name)) ||
                   (v.is(ValueKind::Err) && (is_bad_name(vp.name) || vp.name == "err"));
      if (wraps) {
        if (vp.parts.empty()) return true;
        if (vp.parts.size() != 1) return false;
        return match_pattern(vp.parts[0], v.inner(), bindings);
      }
      if (!v.is(ValueKind::Variant)) return false;
      const VariantObj& obj = v.var();
      if (obj.variant != vp.name || obj.payload.size() != vp.parts.size()) return false;
      // Payload bindings collect in `sub` and are merged only after every part matches, so a
      // failed variant match adds nothing to `bindings`.
      ScopeMap sub;
      for (size_t i = 0; i < vp.parts.size(); ++i) {
        if (!match_pattern(vp.parts[i], obj.payload[i], sub)) return false;
      }
      bindings.extend(sub);
      return true;
    }
  }
  return false;
}

}  // namespace kest
