# Block reader: any bytes as a program into a recording stage.
qv_fuzzer(interp SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_interp.cpp
          LIBS "$<LINK_GROUP:RESCAN,qv_interp,qv_motion,qv_machine,qv_io,qv_realmachine,qv_driver,qv_config,qv_platform>")
