// Test support: xmllint's verdict on a page.
#pragma once

#include <chrono>
#include <string>

#include "common/testing/process_runner.h"

namespace chartfixture {

// Empty when the page is well-formed XML.
inline std::string xmlProblems(const std::string& page) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir / "page.html", page);
  testsupport::ChildProcess lint({XMLLINT, "--noout", "--nonet", dir / "page.html"});
  if (!lint.wait(std::chrono::seconds(30))) return "xmllint did not finish";
  return lint.exitCode() == 0 ? std::string() : "xmllint: " + lint.errors();
}

}  // namespace chartfixture
