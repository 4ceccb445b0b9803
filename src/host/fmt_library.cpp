// fmt's out-of-line functions, compiled once here. Its header-only mode would
// compile them again in every file that formats (seconds each); its shared
// library would cost every start a mapping. Everything else includes
// <fmt/format.h> as a user of the compiled library does.
#include <fmt/format-inl.h>

FMT_BEGIN_NAMESPACE
namespace detail {
// The locale-aware pieces that the library's own build instantiates for char.
template auto thousands_sep_impl<char>(locale_ref) -> thousands_sep_result<char>;
template auto decimal_point_impl<char>(locale_ref) -> char;
}  // namespace detail
FMT_END_NAMESPACE
