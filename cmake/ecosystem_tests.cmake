# Tests of what an operator installs: the install tree, the Debian package,
# shell completion and manual pages. They run on the build tree's outputs.

set(VANTEL_ECOSYSTEM_TEST_DIR ${CMAKE_SOURCE_DIR}/tests/ecosystem)
add_test(NAME ecosystem.InstallIntoPrefix
  COMMAND bash ${VANTEL_ECOSYSTEM_TEST_DIR}/install_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
# Packages are made from a plain optimised build: sanitizer builds, which
# are not hardened, have no package test.
if(VANTEL_HARDENED)
  add_test(NAME ecosystem.DebianPackage
    COMMAND bash ${VANTEL_ECOSYSTEM_TEST_DIR}/package_test.sh ${CMAKE_BINARY_DIR})
  # Packaging copies and strips both programs; on a busy machine that takes a while.
  set_tests_properties(ecosystem.DebianPackage PROPERTIES TIMEOUT 300)
endif()
add_test(NAME ecosystem.BashCompletion
  COMMAND bash ${VANTEL_ECOSYSTEM_TEST_DIR}/completion_bash_test.sh ${VANTEL_DOCS_DIR}/vantel.bash
    ${VANTEL_DOCS_DIR}/vantel-sim.bash)
add_test(NAME ecosystem.ZshCompletion
  COMMAND bash ${VANTEL_ECOSYSTEM_TEST_DIR}/completion_zsh_test.sh ${VANTEL_DOCS_DIR}/_vantel ${VANTEL_DOCS_DIR}/_vantel-sim
    $<TARGET_FILE:vantel-sim>)
add_test(NAME ecosystem.FishCompletion
  COMMAND bash ${VANTEL_ECOSYSTEM_TEST_DIR}/completion_fish_test.sh ${VANTEL_DOCS_DIR}/vantel.fish
    ${VANTEL_DOCS_DIR}/vantel-sim.fish)
add_test(NAME ecosystem.ManPages
  COMMAND bash ${VANTEL_ECOSYSTEM_TEST_DIR}/man_test.sh ${VANTEL_DOCS_DIR} ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
set_tests_properties(
  ecosystem.InstallIntoPrefix ecosystem.BashCompletion ecosystem.ZshCompletion
  ecosystem.FishCompletion ecosystem.ManPages
  PROPERTIES TIMEOUT 120)

# The end-to-end tests read the generated manual page and compare versions.
target_compile_definitions(vantel_e2e_tests PRIVATE
  VANTEL_DOCS_DIR="${VANTEL_DOCS_DIR}" VANTEL_PROJECT_VERSION="${PROJECT_VERSION}")
add_dependencies(vantel_e2e_tests vantel_docs)
