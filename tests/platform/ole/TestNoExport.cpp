// A loadable library that is no server: it exports no DllGetClassObject.
extern "C" __attribute__((visibility("default"))) int oleTestNothing() { return 0; }
