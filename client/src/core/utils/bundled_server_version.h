#pragma once

// The version text of the server program this client carries ("pos-<revision>-<release>"),
// compared with the marker beside an unpacked server to decide whether to replace it.
const char* bundledServerVersion();

// The newest database schema the carried server runs (it refuses a newer one),
// read from the server's sources when the client is built.
int bundledServerSchemaVersion();
