// ITK's NRRD and NIfTI readers leak their header structures when they refuse a file; the
// hostile-input tests make them refuse many. Those leaks are ITK's, not the importer's.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libITKNrrdIO\nleak:libITKniftiio\nleak:libITKIONIFTI\nleak:libITKIONRRD\n";
}
