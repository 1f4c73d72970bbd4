/*
 * Builds the eight default query-binding rules, each taking SQL from argument 0; knex.raw is
 * listed once for TypeScript and once for JavaScript.
 */
#include "extract/binding.hpp"

namespace vornik::extract {

BindingRules BindingRules::with_defaults() {
  return {{
      {"sqlx::query", 0, Language::Rust},
      {"sqlx::query_as", 0, Language::Rust},
      {"sqlx::query_scalar", 0, Language::Rust},
      {"diesel::sql_query", 0, Language::Rust},
      {"knex.raw", 0, Language::TypeScript},
      {"knex.raw", 0, Language::JavaScript},
      {"execute", 0, Language::Python},
      {"text", 0, Language::Python},
  }};
}

}  // namespace vornik::extract
