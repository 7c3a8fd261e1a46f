/* A stand-in Flight Simulator, as its client library "SimConnect.dll" shows it to the program.

   The test plays the simulator through a page of shared memory that it creates; the stand-in
   library, loaded by the program under test (in the test's process or another), finds it by the
   name in the environment variable VELMORANE_SIMCONNECT_STANDIN: on Windows the mapping of that
   name, on Linux the POSIX object "/NAME". Values are read and written whole (__atomic).

   The simulator runs frames: each connection that asked for the user's aircraft at every frame
   (SimConnect_RequestDataOnSimObject, period SIM_FRAME) gets one message of the defined values
   per frame, then its event is signalled once for all the messages of that step. The frames run
   by themselves every frame_period_us, or, frame_period_us 0, when the test advances `frames`.
   The event is the handle given to SimConnect_Open: on Windows an event, signalled with SetEvent;
   on Linux an eventfd (or pipe) descriptor cast to the pointer, signalled by writing an 8-byte 1
   to it (as platform::WakeUpEvent makes it). */
#ifndef VELMORANE_SIMCONNECT_STANDIN_H
#define VELMORANE_SIMCONNECT_STANDIN_H

#include <stdint.h>

#define STANDIN_ENVIRONMENT "VELMORANE_SIMCONNECT_STANDIN"
#define STANDIN_VARIABLES 8
#define STANDIN_TEXT 64
#define STANDIN_FRAME_TIMES 1024

struct standin_variable {
    char name[STANDIN_TEXT]; /* as the simulator knows it, with its unit; empty: an unused entry */
    char unit[STANDIN_TEXT];
    uint64_t value_bits; /* a 64-bit float */
};

struct standin_page {
    /* Written by the test. */
    uint32_t running;         /* connections open while the simulator runs */
    uint32_t generation;      /* counts the simulator's starts: a connection lives in one */
    uint32_t quit_message;    /* once closed: each connection gets the quit message, then its calls fail;
                                 0: its calls fail at once, as when the simulator has crashed */
    uint32_t answering;       /* requests are answered; 0: never */
    uint32_t frame_period_us; /* frames run by themselves at this period; 0: only as `frames` advances */
    uint32_t frames;          /* frames the test has advanced, when they do not run by themselves */
    uint32_t numbered;        /* 1: each frame sets ACCELERATION BODY X (the third variable) to its
                                 number and notes its time in frame_times_ns */
    struct standin_variable variables[STANDIN_VARIABLES];

    /* Written by the library. */
    uint32_t open_calls;                          /* SimConnect_Open, refused or not */
    uint32_t opened;                              /* connections opened */
    uint32_t closed;                              /* connections closed */
    uint32_t answers;                             /* data messages queued, one per frame and connection */
    uint32_t data_handed;                         /* data messages handed over by SimConnect_GetNextDispatch */
    uint32_t dispatch_calls;                      /* SimConnect_GetNextDispatch, whatever it answered */
    uint32_t signals;                             /* connections' events signalled */
    uint32_t quits;                               /* quit messages handed over */
    uint32_t wrong_arguments;                     /* calls made with other arguments than the program's ones */
    uint32_t frame_number;                        /* the last numbered frame's */
    uint64_t frames_cpu_ns;                       /* processor time the connections' frame threads have used: the
                                                     simulator's side, which a real simulator spends in its own process */
    uint64_t frame_times_ns[STANDIN_FRAME_TIMES]; /* numbered frame n's at n % STANDIN_FRAME_TIMES, on the
                                                     system's monotonic clock (steady_clock) */
};

#endif
