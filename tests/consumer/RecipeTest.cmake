# The recipes of docs/linking.md, as a host developer types them: each block is taken
# from the document as it stands, with <kit> replaced by an installed kit, and the host it
# builds is run under Wine. A recipe whose program cannot start (a runtime DLL missing)
# fails here with the loader's error.
#   BUILD_DIR   zellog's build folder, installed into WORK_DIR/kit
#   WORK_DIR    a folder of this test's own; emptied first
#   SOURCE_DIR  zellog's sources (docs/linking.md)
#   HOST        the host program's source, built by each recipe as myhost.cpp
#   CLANG       clang, the second compiler of the loading program
#   GENERATOR, MAKE_PROGRAM   what the CMake recipe is built with
#   WINE_RUN    the Wine launcher
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/RunCommand.cmake)

# The lines of the first fenced block after the marker in docs/linking.md, fences left
# out, with <kit> replaced.
function(guide_block marker out)
    file(READ ${SOURCE_DIR}/docs/linking.md text)
    string(FIND "${text}" "${marker}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "docs/linking.md has no \"${marker}\"")
    endif()
    string(SUBSTRING "${text}" ${at} -1 text)
    string(FIND "${text}" "```" open)
    string(SUBSTRING "${text}" ${open} -1 text)
    string(FIND "${text}" "\n" line_end)
    math(EXPR start "${line_end} + 1")
    string(SUBSTRING "${text}" ${start} -1 text)
    string(FIND "${text}" "```" close)
    if(open EQUAL -1 OR close EQUAL -1)
        message(FATAL_ERROR "docs/linking.md has no block after \"${marker}\"")
    endif()
    string(SUBSTRING "${text}" 0 ${close} block)
    string(REPLACE "<kit>" "${kit}" block "${block}")
    set(${out} "${block}" PARENT_SCOPE)
endfunction()

# A folder for one recipe, with the host's source in it.
function(recipe_folder name out)
    set(dir ${WORK_DIR}/${name})
    file(MAKE_DIRECTORY ${dir})
    configure_file(${HOST} ${dir}/myhost.cpp COPYONLY)
    set(${out} ${dir} PARENT_SCOPE)
endfunction()

# The program runs, finds zellog.dll beside it and reports success.
function(expect_host_runs program what)
    get_filename_component(dir ${program} DIRECTORY)
    run(${WINE_RUN} ${program} DIR ${dir})
    if(NOT run_output MATCHES "zellog_consumer: ok")
        message(FATAL_ERROR "the host of the ${what} did not report success:\n${run_output}")
    endif()
endfunction()

# A shell recipe, run by bash in its folder, line by line as printed; it leaves
# myhost.exe and zellog.dll there.
function(check_shell_recipe name marker)
    recipe_folder(${name} dir)
    guide_block("${marker}" script)
    file(WRITE ${dir}/recipe.sh "${script}")
    run(${CMAKE_COMMAND} -E env --unset=PKG_CONFIG_PATH --unset=PKG_CONFIG_LIBDIR bash -e recipe.sh DIR ${dir})
    expect_host_runs(${dir}/myhost.exe "${name} recipe")
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(kit ${WORK_DIR}/kit)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${kit} DIR ${WORK_DIR})

check_shell_recipe(pkg-config "## With pkg-config (MinGW)")
check_shell_recipe(by-hand "MinGW, with `<kit>/include`")

# The CMake lines in a project of their own, cross-built with nothing but the compiler's
# defaults (no static runtime of a toolchain file's own).
recipe_folder(cmake dir)
guide_block("## With CMake" lines)
file(WRITE ${dir}/CMakeLists.txt "cmake_minimum_required(VERSION 3.21)\nproject(myhost LANGUAGES CXX)\n${lines}")
file(WRITE ${dir}/mingw.cmake "set(CMAKE_SYSTEM_NAME Windows)\nset(CMAKE_SYSTEM_PROCESSOR x86)\n"
                              "set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++)\n")
run(${CMAKE_COMMAND} -S ${dir} -B ${dir}/build -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
    -DCMAKE_TOOLCHAIN_FILE=${dir}/mingw.cmake -Dzellog_DIR=${kit}/lib/cmake/zellog DIR ${dir})
run(${CMAKE_COMMAND} --build ${dir}/build DIR ${dir})
expect_host_runs(${dir}/build/myhost.exe "CMake recipe")

# The loading program, warning-free in both compilers, and run.
set(dir ${WORK_DIR}/loadlibrary)
file(MAKE_DIRECTORY ${dir})
guide_block("## At run time with LoadLibrary" program)
file(WRITE ${dir}/loader.cpp "${program}")
set(warnings -Wall -Wextra -Werror)
run(${CLANG} --target=i686-w64-mingw32 -std=c++17 ${warnings} -fsyntax-only -I${kit}/include loader.cpp DIR ${dir})
run(i686-w64-mingw32-g++ -std=c++17 ${warnings} -I${kit}/include loader.cpp -static -o loader.exe DIR ${dir})
file(COPY ${kit}/bin/zellog.dll DESTINATION ${dir})
run(${WINE_RUN} ${dir}/loader.exe DIR ${dir})
message(STATUS "the CMake, pkg-config, by-hand and LoadLibrary recipes of docs/linking.md built and ran")
