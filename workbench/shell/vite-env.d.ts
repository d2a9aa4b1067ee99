// The bundler's additions to the language the interface uses (import.meta.glob).
/// <reference types="vite/client" />
