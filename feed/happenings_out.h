// What the shells do with what a rules step made happen (rules/happenings.h):
// draw its marks into the picture and play its sounds, or drop them.
#pragma once

// Draws the marks into buffer and plays the sounds, in the order they fell,
// and empties the list. Called by the shells after each step they show.
void apply_happenings();

// Draws the marks and drops the sounds: the demo, which is silent.
void apply_marks_only();

// Drops everything: ticks played again after a rollback were shown once.
void drop_happenings();
