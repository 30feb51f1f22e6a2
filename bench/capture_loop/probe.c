/* Times what the screen shows after one input event, the way a user sees it: the root window's pixels
 * (a compositor paints the root) read at probe points every millisecond.
 *
 *   probe key KEYS TIMEOUT_MS X Y [X Y...]
 *       presses and releases KEYS ("ctrl+shift+s") through XTest, as xdotool does, and prints for each
 *       point the milliseconds from the press until its colour first changed (-1: never).
 *   probe release TIMEOUT_MS X Y R G B
 *       releases mouse button 1 through XTest and prints the milliseconds until the point shows the
 *       colour R G B (each channel within 8), or -1. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static unsigned long pixel_at(Display *display, Window root, int x, int y) {
    XImage *image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
    XDestroyImage(image);
    return pixel;
}

static void press_keys(Display *display, char *keys, Bool down) {
    KeyCode codes[8];
    int count = 0;
    for (char *name = strtok(keys, "+"); name && count < 8; name = strtok(NULL, "+")) {
        const char *sym = !strcmp(name, "ctrl") ? "Control_L" : !strcmp(name, "shift") ? "Shift_L" : name;
        codes[count++] = XKeysymToKeycode(display, XStringToKeysym(sym));
    }
    for (int i = 0; i < count; i++) XTestFakeKeyEvent(display, codes[down ? i : count - 1 - i], down, CurrentTime);
}

int main(int argc, char **argv) {
    if (argc < 3) return 2;
    Display *display = XOpenDisplay(NULL);
    if (!display) return 1;
    Window root = DefaultRootWindow(display);
    double timeout = atof(argv[3 - (strcmp(argv[1], "release") == 0)]);
    if (!strcmp(argv[1], "key")) {
        int points = (argc - 4) / 2;
        int xs[16], ys[16];
        unsigned long before[16];
        double found[16];
        for (int i = 0; i < points && i < 16; i++) {
            xs[i] = atoi(argv[4 + 2 * i]);
            ys[i] = atoi(argv[5 + 2 * i]);
            before[i] = pixel_at(display, root, xs[i], ys[i]);
            found[i] = -1;
        }
        char keys[64], again[64];
        snprintf(keys, sizeof keys, "%s", argv[2]);
        snprintf(again, sizeof again, "%s", argv[2]);
        double start = now_ms();
        press_keys(display, keys, True);
        press_keys(display, again, False);
        XFlush(display);
        for (int left = points; left > 0 && now_ms() - start < timeout;) {
            for (int i = 0; i < points; i++) {
                if (found[i] >= 0 || pixel_at(display, root, xs[i], ys[i]) == before[i]) continue;
                found[i] = now_ms() - start;
                left--;
            }
            usleep(1000);
        }
        for (int i = 0; i < points; i++) printf("%s%.1f", i ? " " : "", found[i]);
        printf("\n");
    } else if (!strcmp(argv[1], "release") && argc >= 8) {
        int x = atoi(argv[3]), y = atoi(argv[4]);
        int want[3] = {atoi(argv[5]), atoi(argv[6]), atoi(argv[7])};
        double found = -1;
        double start = now_ms();
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
        while (now_ms() - start < timeout) {
            unsigned long pixel = pixel_at(display, root, x, y);
            int got[3] = {(int)(pixel >> 16) & 255, (int)(pixel >> 8) & 255, (int)pixel & 255};
            if (abs(got[0] - want[0]) <= 8 && abs(got[1] - want[1]) <= 8 && abs(got[2] - want[2]) <= 8) {
                found = now_ms() - start;
                break;
            }
            usleep(1000);
        }
        printf("%.1f\n", found);
    } else {
        return 2;
    }
    XCloseDisplay(display);
    return 0;
}
