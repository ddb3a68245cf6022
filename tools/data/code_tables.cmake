# The code tables and assist tables made from Debian packages (SOURCES.md).
# Included by CMakeLists.txt after the Wubi 86 step; uses its ${res},
# ${wubi_table}, ${src} and zanvo_data_step.
find_program(ZANVO_LIBIME_TABLEDICT libime_tabledict DOC "libime's table tool (Debian libime-bin)")

set(zrm_dict ${src}/deb/libime-data/usr/share/libime/zrm.main.dict)
set(zrm_dump ${CMAKE_CURRENT_BINARY_DIR}/zrm.main.txt)
set(wbx_cin ${src}/deb/openvanilla-imgeneric-data-zh-cn/usr/share/openvanilla/OVIMGeneric/wbx.cin)
set(libime_data "Debian package libime-data")
set(openvanilla_data "Debian package openvanilla-imgeneric-data-zh-cn")

set(ziranma_table "${res}/自然码.txt")
set(ziranma_assist "${res}/自然码辅码.txt")
set(wubi98_table "${res}/经典版 98 五笔.txt")
set(wubi_assist "${res}/86版五笔辅码.txt")

zanvo_data_step("the 自然码 table dump"
  OUTPUTS ${zrm_dump}
  SOURCES "${zrm_dict}=${libime_data}" "${ZANVO_LIBIME_TABLEDICT}=Debian package libime-bin"
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/dump_libime_table.cmake
  COMMAND ${CMAKE_COMMAND} -DTABLEDICT=${ZANVO_LIBIME_TABLEDICT} -DTABLE=${zrm_dict} -DOUT=${zrm_dump}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/dump_libime_table.cmake)

zanvo_data_step("the 自然码 table"
  OUTPUTS ${ziranma_table}
  DEPENDS ${zrm_dump}
  TOOLS build_code_table
  COMMAND build_code_table --format=libime --source=${zrm_dump} "--package=${libime_data}"
          --min-entries=50000 --make=table --out=${ziranma_table})

zanvo_data_step("the 自然码 assist table"
  OUTPUTS ${ziranma_assist}
  DEPENDS ${zrm_dump}
  TOOLS build_code_table
  COMMAND build_code_table --format=libime --source=${zrm_dump} "--package=${libime_data}"
          --min-entries=50000 --make=shape-assist --out=${ziranma_assist})

zanvo_data_step("the Wubi 98 table"
  OUTPUTS ${wubi98_table}
  SOURCES "${wbx_cin}=${openvanilla_data}"
  TOOLS build_code_table
  COMMAND build_code_table --format=cin --source=${wbx_cin} "--package=${openvanilla_data}"
          --min-entries=20000 --make=table --out=${wubi98_table})

zanvo_data_step("the Wubi 86 assist table"
  OUTPUTS ${wubi_assist}
  DEPENDS ${wubi_table}
  TOOLS build_code_table
  COMMAND build_code_table --format=table --source=${wubi_table} "--package=the Wubi 86 table of this build"
          --min-entries=50000 --make=wubi-assist --out=${wubi_assist})

set(code_table_outputs ${ziranma_table} ${ziranma_assist} ${wubi98_table} ${wubi_assist})
