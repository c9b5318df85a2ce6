# The 3-D preview: GL-free parts (stage geometry, estimate, palette, trail,
# STL reading, scene, view control, pixel-format rating) and the canvas
# under the X server (read-back of drawn pixels, screenshots of each view).
qv_test(test_preview_parts SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_preview_parts.cpp
        LIBS qv_gui LABELS preview cam)
qv_test(test_preview_canvas SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_preview_canvas.cpp
        LIBS qv_gui LABELS preview GUI TIMEOUT 240)
