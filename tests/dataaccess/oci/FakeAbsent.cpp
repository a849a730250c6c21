// A library the needy stand-in links against and the loader never finds.
extern "C" __attribute__((visibility("default"))) int CalvoraAbsentFunction() {
  return 0;
}
