// Field ids by name.
#include "extract/frame/kinds.hpp"

namespace vornik::extract::frame {

TSFieldId field_id(const TSLanguage* language, std::string_view name) {
  return ts_language_field_id_for_name(language, name.data(), static_cast<std::uint32_t>(name.size()));
}

}  // namespace vornik::extract::frame
