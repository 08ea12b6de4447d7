// Left empty on purpose: the sending side's source is real now (kivdti_source.cpp), and the fuzz
// build still names this file among its sources. It goes once the fuzz build stops naming it.
