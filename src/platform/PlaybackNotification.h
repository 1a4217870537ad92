#pragma once

// Placeholder: the playback notification interface for hosts without window
// messages is declared here.
