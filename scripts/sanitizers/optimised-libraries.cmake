# Included after project() by the sanitizer builds (CMAKE_PROJECT_INCLUDE): everything is compiled
# at -O0, which halves the compile time of the tests, except the libraries that the tests and the
# fuzz targets run over many megabytes or many inputs, which stay at -O1.
function(tarnwick_optimise_libraries)
  foreach(library tarnwick_engine tarnwick_config)
    if(TARGET ${library})
      target_compile_options(${library} PRIVATE -O1)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tarnwick_optimise_libraries)
