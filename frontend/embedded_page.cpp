#include "frontend/embedded_page.h"

namespace murel {

// Defined by murel_embed_file.
std::string_view embedded_document();
std::string_view embedded_script();
std::string_view embedded_style();

std::vector<PageFile> embedded_page() {
  return {{"index.html", embedded_document()},
          {"page.js", embedded_script()},
          {"page.css", embedded_style()}};
}

}  // namespace murel
