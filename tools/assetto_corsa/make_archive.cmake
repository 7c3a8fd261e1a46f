# Makes Velmorane_exp.zip, its entries relative to the game folder:
#   cmake -DSOURCE=tools/assetto_corsa -DSTAGE=FOLDER -DSENDER=velmorane_exp_sender.exe
#         -DARCHIVE=Velmorane_exp.zip -P make_archive.cmake
# The same sources give the same bytes: entries in the order of their names, one time stamp.
set(app apps/python/Velmorane_exp)
file(REMOVE_RECURSE ${STAGE})
file(COPY ${SOURCE}/apps ${SOURCE}/content DESTINATION ${STAGE})
file(MAKE_DIRECTORY ${STAGE}/${app}/dll ${STAGE}/${app}/dll64)
file(COPY ${SENDER} DESTINATION ${STAGE}/${app}/dll64)

# Every file, and the folder dll/, which holds none.
file(GLOB_RECURSE entries LIST_DIRECTORIES false RELATIVE ${STAGE} ${STAGE}/*)
list(APPEND entries ${app}/dll)
list(SORT entries)
file(REMOVE ${ARCHIVE})
set(ENV{TZ} UTC)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ARCHIVE} --format=zip "--mtime=2023-02-01 00:00:00" -- ${entries}
  WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Packing ${ARCHIVE} failed")
endif()
