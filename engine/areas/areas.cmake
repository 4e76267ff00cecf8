# The engine's areas, lowest first, and the areas each one may use directly;
# what those use is open to it as well. The build links every area's library
# to exactly these and gives it only their headers, and check_includes.cmake
# holds every quoted #include in the engine to the same table.
set(SM_AREAS base kernel sheet geometry drawing catalogue component_drawing documents nesting machine entries cli)

set(SM_AREA_USES_base "")                               # number text, UTF-8 text, stable sort
set(SM_AREA_USES_kernel base)                           # the unfolding kernel
set(SM_AREA_USES_sheet base)                            # millimetre geometry, DXF, SVG, cutting paths
set(SM_AREA_USES_geometry sheet)                        # polygons on Clipper's integer grid
set(SM_AREA_USES_drawing kernel sheet)                  # the figure builder, flat figures, rolled views
set(SM_AREA_USES_catalogue drawing)                     # pages, fields, runs paired with their figures
set(SM_AREA_USES_component_drawing catalogue)           # a run's figure, its memo, its sheet geometry
set(SM_AREA_USES_documents catalogue)                   # work-sheet layout, PDF, work-order numbers
set(SM_AREA_USES_nesting geometry)                      # layouts, automatic nesting, sessions
set(SM_AREA_USES_machine nesting)                       # machine settings, paths, programs, project file
set(SM_AREA_USES_entries component_drawing documents machine)  # the JSON boundary
set(SM_AREA_USES_cli entries)                           # the command line

# Every area an area may use, directly or through another.
function(sm_area_reach area out)
  set(reach "")
  set(todo ${SM_AREA_USES_${area}})
  while(todo)
    list(POP_FRONT todo next)
    if(NOT next IN_LIST reach)
      list(APPEND reach ${next})
      list(APPEND todo ${SM_AREA_USES_${next}})
    endif()
  endwhile()
  set(${out} ${reach} PARENT_SCOPE)
endfunction()
