// The fit in the running program: the handlers note what changed, and once
// a turn of the drawing loop has handled every event at hand, fit_when_due
// takes the facts as they are then, decides, resizes and reports. Then one
// line when the window's fit has changed; nothing while it stays as it was.
#pragma once

struct DesktopNews;
struct GLFWwindow;

void note_start(int asked_width, int asked_height);
void on_content_scale_change(GLFWwindow* window, float xscale, float yscale);
void on_maximize(GLFWwindow* window, int maximized);
void note_size_change();
// After a reading: the window may have been moved since the last fit, and
// where it lies can decide whether the reading holds.
void note_reading();
// What the desktop answered (where KWin shows the window, GNOME's scales):
// the fit that waited for it is due.
void note_desktop_answers(const DesktopNews& news);
void fit_when_due(GLFWwindow* window);
