# Run by cpack on its staging tree before the package is made: the manual
# pages are compressed, and the copyright file and the compressed changelog
# join the package's documentation folder, as Debian installs them.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT IS_DIRECTORY "${root}")
  message(FATAL_ERROR "no staging tree at ${root}")
endif()

function(gzip_file path)
  execute_process(COMMAND gzip -9nf "${path}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${path} failed")
  endif()
endfunction()

file(GLOB pages "${root}/share/man/man1/*.1")
if(NOT pages)
  message(FATAL_ERROR "no manual pages under ${root}/share/man/man1")
endif()
foreach(page ${pages})
  gzip_file("${page}")
endforeach()

set(doc "${root}/${CPACK_BRANOK_DOC_DIR}")
file(MAKE_DIRECTORY "${doc}")
file(COPY "${CPACK_BRANOK_PACKAGING_DIR}/copyright" "${CPACK_BRANOK_PACKAGING_DIR}/changelog"
     DESTINATION "${doc}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
gzip_file("${doc}/changelog")
