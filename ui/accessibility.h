#pragma once

namespace quorvane {

// What assistive technology (screen readers, through AT-SPI on Linux) learns
// of the window's own widgets beyond what Qt tells of its standard ones.
// Installs once, for the life of the program, a factory of accessible
// interfaces:
// - the window (TTBodyForm): role Window, named by its caption;
// - the end-time field (SpinField): role SpinBox, named by the label whose
//   buddy it is; its value, minimum, maximum and step through the value
//   interface (setting a value writes it clamped, as the arrows do); its text
//   through the text and editable-text interfaces, as a line edit's; the
//   actions increase and decrease (one step, as the Up and Down keys) beside
//   Qt's set-focus;
// - each of its arrows (SpinArrow): role Button, named by its accessible
//   name, with the press action, which steps the field once;
// - the picture (PictureBox): role Graphic, with its accessible name and
//   description, also through the image interface;
// - the announcer (Announcer): role Notification, named by its last message,
//   visible to assistive technology although its widget is hidden.
// Safe to call more than once.
void InstallAccessibleInterfaces();

}  // namespace quorvane
