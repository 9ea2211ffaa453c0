/* Preloaded into the programs by the Wayland tests under AddressSanitizer:
 * no library is ever unloaded, so at the leak check every library SDL
 * loaded and unloaded again still holds what it pointed to, and what is
 * left can be named by its library in the suppressions. */
int dlclose(void* handle) {
    (void)handle;
    return 0;
}
