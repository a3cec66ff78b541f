# Turns each scripts/<window>/<name>.js into the header "scripts/<window>/<name>.h".
file(GLOB entries CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} scripts/main/*.js scripts/vendor/*.js scripts/webview/*.js)
# A bundled script is made from the modules beside it, the vendor hosts and the practice markup's names, so a change to
# any of them embeds it anew.
file(GLOB_RECURSE inputs CONFIGURE_DEPENDS scripts/*.js scripts/*.ts)
list(FILTER inputs EXCLUDE REGEX "\\.test\\.ts$")
list(APPEND inputs ${CMAKE_SOURCE_DIR}/resources/vendor-hosts.json ${CMAKE_SOURCE_DIR}/practice/site/vocabulary.ts)
list(TRANSFORM entries REPLACE "(.*)\\.js$" "${CMAKE_BINARY_DIR}/generated/\\1.h" OUTPUT_VARIABLE headers)

add_custom_command(
  OUTPUT page_scripts.stamp
  BYPRODUCTS ${headers}
  COMMAND node ${CMAKE_SOURCE_DIR}/tools/embed_scripts.mjs ${CMAKE_BINARY_DIR}/generated ${entries}
  COMMAND ${CMAKE_COMMAND} -E touch page_scripts.stamp
  DEPENDS tools/embed_scripts.mjs tools/script_text.mjs ${inputs}
  COMMENT "Embedding the page scripts")
add_custom_target(page_scripts DEPENDS page_scripts.stamp)
