# The launcher window: Dear ImGui from libimgui-dev, with its SDL2 and OpenGL 3 back ends compiled
# into the launcher library (the package ships them as sources only). They are compiled as shipped:
# the entry points for other renderers (D3D, Metal, Vulkan, SDL_Renderer) and the loader's own
# queries stay in them unused.
psxzorv_static_pkg(IMGUI imgui)
set(imgui_backends /usr/share/doc/libimgui-dev/examples/backends)
target_sources(psxzorv_launcher PRIVATE ${imgui_backends}/imgui_impl_sdl.cpp ${imgui_backends}/imgui_impl_opengl3.cpp)
set_source_files_properties(${imgui_backends}/imgui_impl_sdl.cpp ${imgui_backends}/imgui_impl_opengl3.cpp PROPERTIES
                            SKIP_UNITY_BUILD_INCLUSION ON)
target_include_directories(psxzorv_launcher PUBLIC ${PSXZORV_PKG_IMGUI_INCLUDE_DIRS} ${PSXZORV_PKG_IMGUI_INCLUDEDIR}/backends)
target_link_libraries(psxzorv_launcher PUBLIC psxzorv_pkg_IMGUI psxzorv_platform ${CMAKE_DL_LIBS})
# The packaged OpenGL 3 loader of ImGui 1.86 fills its function table through an array one entry
# shorter than the table, inside the union that holds both: the sanitizer builds leave the bounds
# check off for that one back-end source.
if(PSXZORV_SANITIZE OR PSXZORV_FUZZ)
  set_source_files_properties(${imgui_backends}/imgui_impl_opengl3.cpp PROPERTIES COMPILE_OPTIONS -fno-sanitize=bounds)
endif()
