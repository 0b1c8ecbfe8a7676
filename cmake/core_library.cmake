# bq_core_library(FOLDER SOURCES file... [USES folder...]): the portable core's
# folder FOLDER as the static library bq_FOLDER, linked to the core folders it
# may use, and nothing else. The same list is what the include check holds the
# folder's files to (bq_write_core_layers), so a folder can reach another's
# headers only by declaring it here.
function(bq_core_library folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;USES")
  add_library(bq_${folder} STATIC ${arg_SOURCES})
  target_include_directories(bq_${folder} PUBLIC ${CMAKE_SOURCE_DIR})
  foreach(use IN LISTS arg_USES)
    target_link_libraries(bq_${folder} PUBLIC bq_${use})
  endforeach()
  list(JOIN arg_USES " " uses)
  set_property(GLOBAL APPEND PROPERTY BQ_CORE_LAYERS "${folder}:${uses}")
endfunction()

# Writes FILE: one line "folder: the folders it uses" per core library, for
# scripts/check-core-includes.
function(bq_write_core_layers file)
  get_property(layers GLOBAL PROPERTY BQ_CORE_LAYERS)
  list(JOIN layers "\n" text)
  file(WRITE ${file} "${text}\n")
endfunction()
