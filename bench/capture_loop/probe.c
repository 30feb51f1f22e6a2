/* Times what the screen shows after one input event, the way a user sees it: the root window's pixels
 * (a compositor paints the root) read at probe points every millisecond. A point counts once it shows
 * the colour it waits for (each channel within 8), never on any other change: the toolbar leaving,
 * a tooltip or a half-drawn frame would otherwise pass for the window being measured.
 *
 *   probe key KEYS TIMEOUT_MS X Y R G B [X Y R G B...]
 *       presses and releases KEYS ("ctrl+shift+s") through XTest, as xdotool does, and prints for each
 *       point the milliseconds from the press until it showed its colour (-1: never).
 *   probe release TIMEOUT_MS X Y R G B [X Y R G B...]
 *       releases mouse button 1 through XTest, and prints the same for each point. */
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

#define MAX_POINTS 8

struct point {
    int x, y;
    int want[3];
    double found;
};

static int read_points(int argc, char **argv, int first, struct point *points) {
    int count = 0;
    for (int i = first; i + 4 < argc && count < MAX_POINTS; i += 5, count++) {
        points[count] = (struct point){atoi(argv[i]), atoi(argv[i + 1]), {atoi(argv[i + 2]), atoi(argv[i + 3]), atoi(argv[i + 4])}, -1};
    }
    return count;
}

static int shows(Display *display, Window root, const struct point *p) {
    unsigned long pixel = pixel_at(display, root, p->x, p->y);
    int got[3] = {(int)(pixel >> 16) & 255, (int)(pixel >> 8) & 255, (int)pixel & 255};
    for (int c = 0; c < 3; c++)
        if (abs(got[c] - p->want[c]) > 8) return 0;
    return 1;
}

int main(int argc, char **argv) {
    if (argc < 3) return 2;
    int is_key = !strcmp(argv[1], "key");
    if (!is_key && strcmp(argv[1], "release")) return 2;
    struct point points[MAX_POINTS];
    int count = read_points(argc, argv, is_key ? 4 : 3, points);
    if (count == 0) return 2;
    Display *display = XOpenDisplay(NULL);
    if (!display) return 1;
    Window root = DefaultRootWindow(display);
    double timeout = atof(argv[is_key ? 3 : 2]);
    double start = now_ms();
    if (is_key) {
        char keys[64], again[64];
        snprintf(keys, sizeof keys, "%s", argv[2]);
        snprintf(again, sizeof again, "%s", argv[2]);
        start = now_ms();
        press_keys(display, keys, True);
        press_keys(display, again, False);
    } else {
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
    }
    XFlush(display);
    for (int left = count; left > 0 && now_ms() - start < timeout;) {
        for (int i = 0; i < count; i++) {
            if (points[i].found >= 0 || !shows(display, root, &points[i])) continue;
            points[i].found = now_ms() - start;
            left--;
        }
        usleep(1000);
    }
    for (int i = 0; i < count; i++) printf("%s%.1f", i ? " " : "", points[i].found);
    printf("\n");
    XCloseDisplay(display);
    return 0;
}
