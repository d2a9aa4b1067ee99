// The stylesheet imported as text, so the frame can put it in the page itself.
declare module '*.css?inline' {
  const css: string;
  export default css;
}
